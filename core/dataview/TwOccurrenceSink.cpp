/*
 * Defines the sink interface's virtual destructor, its one member with a body.
 */
#include "core/dataview/TwOccurrenceSink.h"

TwOccurrenceSink::~TwOccurrenceSink() = default;
