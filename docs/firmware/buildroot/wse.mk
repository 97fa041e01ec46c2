################################################################################
#
# wse
#
################################################################################

WSE_VERSION = 0.3.0
WSE_SITE = https://example.com/wse/releases
WSE_LICENSE = MIT
WSE_LICENSE_FILES = LICENSE
WSE_INSTALL_STAGING = YES
WSE_DEPENDENCIES = host-bison host-flex host-pkgconf libglib2 vendor-platform
WSE_CONF_OPTS = \
	-DWSE_BUILD_TOOLS=OFF \
	-DWSE_PLATFORM=system \
	-DWSE_PLATFORM_EVENT_MODULE=vendor-platform-event \
	-DWSE_PLATFORM_CGI_MODULE=vendor-platform-cgi

# Where the daemon is the only C++ program of the image, and size comes first:
# WSE_CONF_OPTS += -DWSE_STATIC_CXX_RUNTIME=ON -DWSE_LEXER_TABLES=compressed

define WSE_INSTALL_STAGING_CMDS
	for component in runtime development; do \
		DESTDIR=$(STAGING_DIR) $(BR2_CMAKE) --install $(WSE_BUILDDIR) \
			--component $$component || exit 1; \
	done
endef

define WSE_INSTALL_TARGET_CMDS
	DESTDIR=$(TARGET_DIR) $(BR2_CMAKE) --install $(WSE_BUILDDIR) --component runtime
endef

$(eval $(cmake-package))
