/* Exports one of the library's names with a different body, standing in for
   another library of the process that uses the same names. */
float dyx_fast_log2(float x) {
  (void)x;
  return 1000.0f;
}
