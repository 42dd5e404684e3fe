/*
 * Holds the SQL that builds an empty cache database: Tables creates the tables and indexes, and
 * Seeds then fills the lookup tables, so the two must run in that order. A photo is one
 * user_records row, and its attributes, streams and upload job refer to it by record_id. Kinds and
 * statuses are stored once by name and referred to by id. AUTOINCREMENT on user_records is relied
 * on by SaveRecord, which writes the dependent rows of a new record without looking for old ones.
 */
#include "logic/store/cache_database_schema.h"

namespace Logic::CacheSchema {

// Run in order, as each index follows its table; a foreign key may name a later table, since
// SQLite does not resolve it at CREATE. The array size must match the entries: a lost comma joins
// two statements and leaves a null pointer at the end. No constraint stops a record from having
// two rows for one stream kind or attribute name; the saving code sees to that. The last index
// turns a/b/c.jpg into c.jpg: rtrim removes trailing characters other than the slash, leaving
// a/b/, whose length is 4, and substr starts at 5.
const std::array<const char*, 16> Tables = {
    "CREATE TABLE gallery_statuses (  gallery_status_id    INTEGER PRIMARY KEY AUTOINCREMENT,  "
    "gallery_status_name  VARCHAR(32) UNIQUE);",

    "CREATE TABLE galleries (  gallery_id            INTEGER PRIMARY KEY AUTOINCREMENT,  "
    "gallery_glid          VARCHAR(256) UNIQUE,  gallery_title         VARCHAR(128),  "
    "gallery_description   VARCHAR(256),  gallery_status_id     INTEGER,  "
    "gallery_last_refresh  TIMESTAMP DEFAULT CURRENT_TIMESTAMP,  "
    "FOREIGN KEY (gallery_status_id)    REFERENCES gallery_statuses(gallery_status_id));",

    "CREATE TABLE record_attribute_names (  record_attribute_name_id  INTEGER PRIMARY KEY "
    "AUTOINCREMENT,  record_attribute_name     VARCHAR(64) UNIQUE);",

    "CREATE TABLE user_record_attributes (  record_attribute_id       INTEGER PRIMARY KEY "
    "AUTOINCREMENT,  record_attribute_name_id  INTEGER,  record_attribute_value    "
    "VARCHAR(256),  record_id                 INTEGER,  FOREIGN KEY (record_id)    REFERENCES "
    "user_records(record_id),   FOREIGN KEY (record_attribute_name_id)    REFERENCES "
    "record_attribute_names(record_attribute_name_id));",

    "CREATE INDEX user_record_attributes_idx_1 ON user_record_attributes(record_id);",

    "CREATE TABLE record_mime_types (  record_mime_type_id    INTEGER PRIMARY KEY AUTOINCREMENT,  "
    "record_mime_type_name  VARCHAR(32) UNIQUE);",

    "CREATE TABLE record_stream_types (  record_stream_type_id    INTEGER PRIMARY KEY "
    "AUTOINCREMENT,  record_stream_type_name  VARCHAR(64) UNIQUE);",

    "CREATE TABLE user_record_streams (  record_stream_id      INTEGER PRIMARY KEY AUTOINCREMENT,  "
    "record_stream_type_id INTEGER,  record_id             INTEGER,  FOREIGN KEY (record_id)    "
    "REFERENCES user_records(record_id),   FOREIGN KEY (record_stream_type_id)    REFERENCES "
    "record_stream_types(record_stream_type_id));",

    "CREATE INDEX user_record_streams_idx_1 ON user_record_streams(record_id);",

    "CREATE TABLE user_records (  record_id           INTEGER PRIMARY KEY AUTOINCREMENT,  "
    "record_mime_type_id INTEGER,  record_user_id      INTEGER,  record_guid         "
    "VARCHAR(256) UNIQUE,  record_description  VARCHAR(256),  record_last_refresh TIMESTAMP "
    "DEFAULT CURRENT_TIMESTAMP,  FOREIGN KEY (record_user_id)    REFERENCES users(user_id),   "
    "FOREIGN KEY (record_mime_type_id)    REFERENCES record_mime_types(record_mime_type_id));",

    "CREATE TABLE upload_jobs (  job_id     INTEGER PRIMARY KEY AUTOINCREMENT,  record_id  "
    "INTEGER UNIQUE,  job_added  TIMESTAMP DEFAULT CURRENT_TIMESTAMP,  FOREIGN KEY (record_id)  "
    "  REFERENCES user_records(record_id));",

    "CREATE TABLE user_statuses (  user_status_id    INTEGER PRIMARY KEY AUTOINCREMENT,  "
    "user_status_name  VARCHAR(32) UNIQUE);",

    "CREATE TABLE users (  user_id           INTEGER PRIMARY KEY AUTOINCREMENT,  user_uid        "
    "  VARCHAR(128) UNIQUE,  user_status_id    INTEGER,  user_enabled      INTEGER DEFAULT 1,  "
    "user_last_refresh TIMESTAMP DEFAULT CURRENT_TIMESTAMP,  FOREIGN KEY (user_status_id)    "
    "REFERENCES user_statuses(user_status_id));",

    // The digest of each listed photo's copy on the service that was fetched to be compared with
    // a waiting upload's, by the photo's guid (a copy never changes under its guid).
    "CREATE TABLE copy_digests (  copy_guid    VARCHAR(512) PRIMARY KEY,  copy_digest  "
    "VARCHAR(128));",

    "CREATE INDEX copy_digests_idx_1 ON copy_digests(copy_digest);",

    // The rows by the last part of their guid (after its last "/"; the whole guid without one,
    // empty after a final "/"), which names their stored files: the storage folder's clean-up
    // asks which rows name a file without reading every row (CacheSql::SelectRowsByGuidLastPart
    // writes the same expression).
    "CREATE INDEX user_records_idx_1 ON user_records(substr(record_guid, "
    "length(rtrim(record_guid, replace(record_guid, '/', ''))) + 1));",
};

// The last two entries hold four statements each, as no comma parts them, so the caller must run
// the whole string and not just its first statement. The names are UNIQUE, so seeding a filled
// database a second time fails. original and thumb must equal the texts of RecordStreamType:
// SaveRecordStreams looks the kind up by that text and stores no row for one it cannot find.
const std::array<const char*, 5> Seeds = {
    "INSERT INTO record_mime_types (record_mime_type_name) VALUES ('photo');",
    "INSERT INTO record_stream_types (record_stream_type_name) VALUES ('original');",
    "INSERT INTO record_stream_types (record_stream_type_name) VALUES ('thumb');",
    "INSERT INTO user_statuses (user_status_name) VALUES ('authorized');"
    "INSERT INTO user_statuses (user_status_name) VALUES ('nonauthorized');"
    "INSERT INTO user_statuses (user_status_name) VALUES ('invited');"
    "INSERT INTO user_statuses (user_status_name) VALUES ('notinlist');",
    "INSERT INTO gallery_statuses (gallery_status_name) VALUES ('subscribed');"
    "INSERT INTO gallery_statuses (gallery_status_name) VALUES ('unsubscribed');"
    "INSERT INTO gallery_statuses (gallery_status_name) VALUES ('pending-subscribe');"
    "INSERT INTO gallery_statuses (gallery_status_name) VALUES ('pending-unsubscribe');",
};

}  // namespace Logic::CacheSchema
