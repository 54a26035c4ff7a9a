/* the current directory is not searched for <> */
