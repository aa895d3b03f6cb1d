// An ordinary shared library that happens to lie in the program's folder: it is no plug-in.
extern "C" int zyk_not_a_plugin_answer() { return 42; }
