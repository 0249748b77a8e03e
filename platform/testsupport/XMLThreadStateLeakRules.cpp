// Read by the leak checker at exit: libxml2 keeps a state for each thread that parses, which it frees when the
// thread ends. A parsing worker still running when the process exits holds it only in its thread-specific slot,
// where the checker does not look, so it was reported now and then as a leak. Linked (as tarvel_xml_leak_rules)
// only into the test programs whose workers parse feeds.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:xmlGetGlobalState\n";
}
