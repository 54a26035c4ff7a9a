/* through $(INC) */
