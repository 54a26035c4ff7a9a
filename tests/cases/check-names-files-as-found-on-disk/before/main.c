/* Makes main an int object, not a function: enough for a source to be listed and scanned, but no
   program to run. */
int main;
