/* An int named main, with no includes: a source to list, not a program. */
int main;
