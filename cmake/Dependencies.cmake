# Every outside library, found once; folders link the imported targets named here.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(tl-expected REQUIRED)

pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0>=2.74 gobject-2.0 gio-2.0)
pkg_check_modules(GIO_UNIX REQUIRED IMPORTED_TARGET gio-unix-2.0) # desktop entries (GDesktopAppInfo)
pkg_check_modules(GMODULE REQUIRED IMPORTED_TARGET gmodule-2.0) # WebKit opened at the first web page
pkg_check_modules(SQLITE REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd) # articles' long texts in the store
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(LIBXML REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo) # article markup read as a browser reads it
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0) # the previous version's settings
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo) # drawing; headless
pkg_check_modules(PANGO REQUIRED IMPORTED_TARGET pangocairo harfbuzz) # fonts; headless
pkg_check_modules(GDK_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0) # image decoding; headless
pkg_check_modules(GTK4 REQUIRED IMPORTED_TARGET gtk4>=4.8)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11) # the keyboard mapping's change notices
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkitgtk-6.0) # web views; only platform/webkit includes it
pkg_check_modules(UCHARDET REQUIRED IMPORTED_TARGET uchardet) # a page's encoding when it names none

# Only the tests': GoogleTest, their compressed answers, the journeys' input and their local HTTP server.
if(BUILD_TESTING)
    find_package(GTest REQUIRED)
    find_package(ZLIB REQUIRED)
    pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
    pkg_check_modules(XEXT REQUIRED IMPORTED_TARGET xext) # the journeys' screen grabs through shared memory
    pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()

if(TARVEL_BENCH)
    find_package(benchmark REQUIRED)
endif()
# A faster allocator for the timed programs. Sanitizers bring an allocator of their own, so a sanitized build stays on
# the C library's.
if(TARVEL_BENCH AND NOT TARVEL_SANITIZE)
    find_package(mimalloc 2.0 REQUIRED)
endif()
