/* else-again */
