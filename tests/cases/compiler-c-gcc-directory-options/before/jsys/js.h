/* jsys/js.h */
