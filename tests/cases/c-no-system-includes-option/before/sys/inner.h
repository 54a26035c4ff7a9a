/* Leaf header with one int; local.h in the project directory asks for it in angle brackets. */
int inner;
