/* A source in a subdirectory whose name is upper case; one int, no includes. */
int z;
