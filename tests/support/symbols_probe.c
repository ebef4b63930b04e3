/* A small library for the loader's tests to open. */
int symbols_probe_value(void) { return 42; }
