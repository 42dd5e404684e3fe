#pragma once
// The statements of the cache database's load and save operations. Every value reaches SQLite as
// a bound parameter; no text here is ever assembled from data.
namespace Logic::CacheSql {

// Name-to-id lookups of the seeded and growing name tables.
inline constexpr const char* UserStatusId =
    "SELECT user_status_id FROM user_statuses WHERE user_status_name=(?) LIMIT 1;";
inline constexpr const char* GalleryStatusId =
    "SELECT gallery_status_id FROM gallery_statuses WHERE gallery_status_name=(?) LIMIT 1;";
inline constexpr const char* MimeTypeId =
    "SELECT record_mime_type_id FROM record_mime_types WHERE record_mime_type_name=(?) LIMIT 1;";
inline constexpr const char* StreamTypeId =
    "SELECT record_stream_type_id FROM record_stream_types WHERE record_stream_type_name=(?) "
    "LIMIT 1;";
inline constexpr const char* AttributeNameId =
    "SELECT record_attribute_name_id FROM record_attribute_names WHERE record_attribute_name=(?) "
    "LIMIT 1;";

// Row lookups.
inline constexpr const char* GetUserId = "SELECT user_id FROM users WHERE user_uid=(?) LIMIT 1;";
inline constexpr const char* GetUserUid = "SELECT user_uid FROM users WHERE user_id=(?);";
inline constexpr const char* GetRecordId =
    "SELECT record_id FROM user_records WHERE record_guid=(?) LIMIT 1;";
inline constexpr const char* GetRecordAttributeId =
    "SELECT record_attribute_id FROM user_record_attributes WHERE record_id=(?) AND "
    "record_attribute_name_id=(?) LIMIT 1;";
inline constexpr const char* GetRecordStreamId =
    "SELECT record_stream_id FROM user_record_streams WHERE record_id=(?) AND "
    "record_stream_type_id=(?) LIMIT 1;";
// The record finished from the trace of a guid (its "upload.trace" attribute).
inline constexpr const char* GetRecordIdByFinishedTrace =
    "SELECT a.record_id FROM user_record_attributes AS a, record_attribute_names AS n WHERE "
    "n.record_attribute_name_id=a.record_attribute_name_id AND "
    "n.record_attribute_name='upload.trace' AND a.record_attribute_value=(?) LIMIT 1;";
inline constexpr const char* GetUploadJobId =
    "SELECT job_id FROM upload_jobs WHERE record_id=(?) LIMIT 1;";
// The digest of a listed photo's copy on the service, and keeping one (a copy never changes
// under its guid, so a digest kept once stays).
inline constexpr const char* GetCopyDigest =
    "SELECT copy_digest FROM copy_digests WHERE copy_guid=(?) LIMIT 1;";
inline constexpr const char* HasCopyDigest =
    "SELECT 1 FROM copy_digests WHERE copy_digest=(?) LIMIT 1;";
inline constexpr const char* KeepCopyDigest =
    "INSERT OR REPLACE INTO copy_digests (copy_guid, copy_digest) VALUES (?, ?);";
inline constexpr const char* GetGalleryId =
    "SELECT gallery_id FROM galleries WHERE gallery_glid=(?) LIMIT 1;";

// Writes. A friend's shown flag is stored with the row that first records it.
inline constexpr const char* InsertRecord =
    "INSERT INTO user_records (record_mime_type_id, record_user_id, record_guid, "
    "record_description) VALUES (?, ?, ?, ?);";
inline constexpr const char* UpdateRecordDescription =
    "UPDATE user_records SET record_last_refresh=CURRENT_TIMESTAMP, record_description=(?) WHERE "
    "record_id=(?);";
inline constexpr const char* UpdateRecordGuid =
    "UPDATE user_records SET record_guid=(?) WHERE record_id=(?);";
inline constexpr const char* InsertRecordAttributeName =
    "INSERT INTO record_attribute_names (record_attribute_name) VALUES (?);";
inline constexpr const char* InsertRecordAttribute =
    "INSERT INTO user_record_attributes (record_attribute_name_id, record_attribute_value, "
    "record_id) VALUES (?, ?, ?);";
inline constexpr const char* UpdateRecordAttribute =
    "UPDATE user_record_attributes SET record_attribute_value=(?) WHERE record_id=(?) AND "
    "record_attribute_name_id=(?);";
inline constexpr const char* InsertRecordStream =
    "INSERT INTO user_record_streams (record_stream_type_id, record_id) VALUES (?, ?);";
inline constexpr const char* InsertUploadJob = "INSERT INTO upload_jobs (record_id) VALUES (?);";
inline constexpr const char* InsertGallery =
    "INSERT INTO galleries (gallery_glid, gallery_title, gallery_description, gallery_status_id) "
    "VALUES (?, ?, ?, ?);";
inline constexpr const char* UpdateGallery =
    "UPDATE galleries SET gallery_title=(?), gallery_description=(?), gallery_status_id=(?), "
    "gallery_last_refresh=CURRENT_TIMESTAMP WHERE gallery_id=(?);";
inline constexpr const char* DeleteRecordAttributes =
    "DELETE FROM user_record_attributes WHERE record_id=(?);";
inline constexpr const char* DeleteRecordStreams =
    "DELETE FROM user_record_streams WHERE record_id=(?);";
inline constexpr const char* DeleteUploadJob = "DELETE FROM upload_jobs WHERE record_id=(?);";
inline constexpr const char* DeleteRecord = "DELETE FROM user_records WHERE record_id=(?);";
// The user's row, only while no record row names it.
inline constexpr const char* DeleteUnusedUser =
    "DELETE FROM users WHERE user_uid=(?) AND NOT EXISTS (SELECT 1 FROM user_records ur WHERE "
    "ur.record_user_id = users.user_id);";

// Loads.
inline constexpr const char* SelectUsers =
    "SELECT user_id, user_uid, user_status_id, user_enabled FROM users;";
inline constexpr const char* SelectGalleries =
    "SELECT gallery_id, gallery_glid, gallery_title, gallery_description, gallery_status_id FROM "
    "galleries;";
inline constexpr const char* SelectUploadJobs =
    "SELECT ur.record_id, u.user_uid, ur.record_guid, ur.record_description FROM users u, "
    "upload_jobs uj, user_records ur WHERE uj.record_id = ur.record_id AND ur.record_user_id = "
    "u.user_id;";
inline constexpr const char* SelectStoredRecords =
    "SELECT ur.record_id, u.user_uid, ur.record_guid, ur.record_description FROM users u, "
    "user_records ur WHERE ur.record_user_id = u.user_id AND ur.record_id NOT IN (SELECT "
    "record_id FROM upload_jobs);";
inline constexpr const char* SelectStoredRecordsOfUser =
    "SELECT ur.record_id, u.user_uid, ur.record_guid, ur.record_description FROM users u, "
    "user_records ur WHERE ur.record_user_id = u.user_id AND u.user_uid=(?) AND ur.record_id NOT "
    "IN (SELECT record_id FROM upload_jobs);";
inline constexpr const char* SelectRecordGuidsOfUser =
    "SELECT ur.record_guid FROM users u, user_records ur WHERE ur.record_user_id = u.user_id AND "
    "u.user_uid=(?) AND ur.record_id NOT IN (SELECT record_id FROM upload_jobs);";
inline constexpr const char* SelectRecordAttributes =
    "SELECT ran.record_attribute_name, ura.record_attribute_value FROM user_record_attributes "
    "ura, record_attribute_names ran WHERE "
    "ran.record_attribute_name_id=ura.record_attribute_name_id"
    "  AND ura.record_id=(?);";
// Every photo record row that does not wait for upload (of one user: SelectPhotoRowsOfUser) with
// its owner's row id and guid, by owner and row.
inline constexpr const char* SelectPhotoRows =
    "SELECT record_id, record_user_id, record_guid FROM user_records WHERE record_id NOT IN "
    "(SELECT record_id FROM upload_jobs) ORDER BY record_user_id, record_id;";
inline constexpr const char* SelectPhotoRowsOfUser =
    "SELECT record_id, record_user_id, record_guid FROM user_records WHERE record_user_id=(SELECT "
    "user_id FROM users WHERE user_uid=(?)) AND record_id NOT IN (SELECT record_id FROM "
    "upload_jobs) ORDER BY record_id;";
// The original file name of a record row (NULL without one), as a column of a query over `ur`.
#define LUMIVALE_RECORD_FILE_NAME                                                                 \
    "(SELECT ura.record_attribute_value FROM user_record_attributes ura, record_attribute_names " \
    "ran WHERE ran.record_attribute_name_id=ura.record_attribute_name_id AND "                    \
    "ran.record_attribute_name='original.name' AND ura.record_id=ur.record_id LIMIT 1)"
// The rows whose guid's last part (as the index user_records_idx_1 has it) lies in [?, ?), each
// with its guid and original file name (NULL without one).
inline constexpr const char* SelectRowsByGuidLastPart =
    "SELECT ur.record_guid, " LUMIVALE_RECORD_FILE_NAME
    " FROM user_records ur WHERE substr(ur.record_guid, length(rtrim(ur.record_guid, "
    "replace(ur.record_guid, '/', ''))) + 1)>=(?) AND substr(ur.record_guid, "
    "length(rtrim(ur.record_guid, replace(ur.record_guid, '/', ''))) + 1)<(?);";
// One row's owner, guid, original file name and whether it waits for upload.
inline constexpr const char* SelectRecordForRemoval =
    "SELECT ur.record_user_id, ur.record_guid, " LUMIVALE_RECORD_FILE_NAME
    ", EXISTS (SELECT 1 FROM upload_jobs uj WHERE uj.record_id=ur.record_id) FROM user_records ur "
    "WHERE ur.record_id=(?);";
#undef LUMIVALE_RECORD_FILE_NAME
inline constexpr const char* DeleteCopyDigest = "DELETE FROM copy_digests WHERE copy_guid=(?);";
inline constexpr const char* SelectRecordStreams =
    "SELECT record_stream_type_id FROM user_record_streams WHERE record_id=(?);";

}  // namespace Logic::CacheSql
