# SPDX-License-Identifier: MIT
# Appends the manual's own rules (docs/manual.css) to the style.css that gtk-doc copied into the
# HTML directory. Run with cmake -P, -DSTYLE=html/style.css and -DRULES=docs/manual.css.
cmake_minimum_required(VERSION 3.18...3.25)
file(READ ${RULES} rules)
file(APPEND ${STYLE} "\n${rules}")
