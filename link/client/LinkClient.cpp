// Client proxy of the link server.
