/* else-after-true */
