-- Spans without an application name carry nothing to report.
DELETE FROM triggers WHERE executable_name IS NULL OR length(executable_name) = 0;
