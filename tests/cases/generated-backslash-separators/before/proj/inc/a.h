/* One int in a subdirectory header, with no includes of its own. */
int a;
