// Graph library.
