/* /I inside another option */
