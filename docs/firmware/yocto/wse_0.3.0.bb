SUMMARY = "ONVIF event filters and serializers for platform events"
LICENSE = "MIT"
LIC_FILES_CHKSUM = "file://LICENSE;md5=55cfaa1a05e86a5deed529aa3ca35cf6"

SRC_URI = "git://example.com/wse.git;protocol=https;branch=main"
SRCREV = "<commit of the release>"
# For scarthgap (5.0) and older releases add, as their git fetcher unpacks into git/:
# S = "${WORKDIR}/git"

DEPENDS = "glib-2.0 flex-native bison-native vendor-platform"

inherit cmake pkgconfig

# The cmake class passes neither BUILD_TESTING nor CMAKE_BUILD_TYPE.
EXTRA_OECMAKE = "-DBUILD_TESTING=OFF -DWSE_BUILD_TOOLS=OFF \
                 -DCMAKE_BUILD_TYPE=MinSizeRel \
                 -DWSE_PLATFORM=system \
                 -DWSE_PLATFORM_EVENT_MODULE=vendor-platform-event \
                 -DWSE_PLATFORM_CGI_MODULE=vendor-platform-cgi"
# Where the daemon is the only C++ program of the image:
# EXTRA_OECMAKE += "-DWSE_STATIC_CXX_RUNTIME=ON"

do_install() {
    for component in runtime development; do
        DESTDIR=${D} cmake --install ${B} --component ${component}
    done
}
