/* Lies in a subdirectory, while util.c lies one level up; one int, no includes. */
int x;
