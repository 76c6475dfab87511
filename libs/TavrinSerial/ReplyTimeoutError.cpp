/*
 * Walks an exception and its nested causes, reporting whether any is a ReplyTimeoutError.
 */
#include "ReplyTimeoutError.h"

bool received_no_reply(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const ReplyTimeoutError &) {
        return true;
    } catch (const std::nested_exception &nested) {
        // A nested cause recurses; a null cause ends the walk as false.
        return received_no_reply(nested.nested_ptr());
    } catch (...) {
        return false;
    }
}
