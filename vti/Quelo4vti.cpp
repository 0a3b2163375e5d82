// Instrument access library.
