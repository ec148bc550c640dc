#pragma once

class NetworkBuffer;
class ObjectId;

// ObjectId's network form: the chunk name in the buffer's string form, then the number as 32 bits;
// the valid flag stays behind.
void writeObjectId(NetworkBuffer& buffer, const ObjectId& id);
// Reads that form back; the result is always valid, also for an id that was invalid when written
// (an empty name and number 0). A read past the end shows in the buffer's failed flag.
ObjectId readObjectId(NetworkBuffer& buffer);
