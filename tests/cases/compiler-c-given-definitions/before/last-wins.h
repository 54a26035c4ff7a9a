/* last-wins */
