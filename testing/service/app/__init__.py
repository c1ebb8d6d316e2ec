"""Stand-in for the analysis service: the HTTP API and WebSockets the pages call, for tests."""
