// Plug-in library.
