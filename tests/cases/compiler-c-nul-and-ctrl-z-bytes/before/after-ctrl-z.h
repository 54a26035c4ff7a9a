/* after-ctrl-z */
