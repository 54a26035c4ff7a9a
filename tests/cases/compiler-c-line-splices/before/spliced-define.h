/* spliced-define */
