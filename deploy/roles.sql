-- Roles for draw-service instances on a shared PostgreSQL database, each with
-- the least rights it needs. Run once as the database's owner, after
-- `draw-service init-db --database URL [--no-simulate]` (as that owner too):
--
--     psql "postgresql://OWNER@db.example/draws" -f roles.sql
--
-- then give each role a password (ALTER ROLE draws_reader PASSWORD '...').
DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'draws_writer') THEN
        CREATE ROLE draws_writer LOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'draws_reader') THEN
        CREATE ROLE draws_reader LOGIN;
    END IF;
END
$$;

-- Instances that simulate (the one holding the lease writes the draws) and
-- the publish and import commands: read and add draws, hold the lease.
GRANT SELECT, INSERT ON draws TO draws_writer;
GRANT SELECT, UPDATE ON schedule_lease TO draws_writer;
GRANT SELECT ON store_info TO draws_writer;

-- Instances serving real draws (--no-simulate): read, nothing else.
GRANT SELECT ON draws, store_info TO draws_reader;
