/* Lies below SUB, so finding it takes a listing that enters subdirectories. */
int z;
