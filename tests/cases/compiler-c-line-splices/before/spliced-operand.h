/* spliced-operand */
