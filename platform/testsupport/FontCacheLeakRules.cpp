// Read by the leak checker at exit: fontconfig, Pango and HarfBuzz keep their caches for the whole process. Linked
// (as tarvel_font_leak_rules) only into the test programs that draw text, so the others still see every leak there.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libpango\n"
           "leak:libharfbuzz.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libcairo.so\n";
}
