#pragma once

namespace kolvanto {

namespace sqlite {
class Connection;
}

/**
 * Indexes on the link columns that the migrations left unindexed: the expenses list looks up
 * each row's deposit, and deleting an expense, an income or an account follows these links.
 * Kept outside the migrations and their ledger, so a file that carries them still opens in a
 * build that knows only the migrations. Safe to run on every load. Throws sqlite::Error.
 */
void ensureSupportIndexes(sqlite::Connection& connection);

}  // namespace kolvanto
