#pragma once

namespace kolvanto {

namespace sqlite {
class Connection;
}

/**
 * Indexes that the page's statements need on a long history and the migrations do not make:
 * on the link columns (each listed expense's deposit; deleting an expense, an income or an
 * account), on the month of incomes and expenses, and covering the sums of their amounts.
 * Kept outside the migrations and their ledger, so a file that carries them still opens in a
 * build that knows only the migrations. Safe to run on every load. Throws sqlite::Error.
 */
void ensureSupportIndexes(sqlite::Connection& connection);

}  // namespace kolvanto
