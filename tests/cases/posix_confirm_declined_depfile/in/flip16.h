/* Existing header content, one word that no compiler would accept. */
old
