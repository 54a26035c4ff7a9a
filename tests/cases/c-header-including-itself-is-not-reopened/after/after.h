/* One int without an initialiser, which C allows to appear more than once in a source. */
int after;
