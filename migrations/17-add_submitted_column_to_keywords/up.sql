-- Whether the keyword has been offered to the shared catalogue.
ALTER TABLE keywords ADD COLUMN submitted BOOLEAN NOT NULL DEFAULT FALSE;
