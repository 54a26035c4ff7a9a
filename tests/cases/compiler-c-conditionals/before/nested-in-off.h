/* nested-in-off */
