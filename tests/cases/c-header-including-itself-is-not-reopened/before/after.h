/* Comes after self.h's two includes of itself, so it is reached when the scan goes on past them. */
int after;
