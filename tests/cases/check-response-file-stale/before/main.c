/* Here main is an int object, so the source can be scanned but does not make a runnable program. */
int main;
