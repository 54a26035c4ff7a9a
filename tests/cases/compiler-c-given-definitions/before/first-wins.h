/* first-wins */
