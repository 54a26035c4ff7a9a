/* only beside sub/b.c */
