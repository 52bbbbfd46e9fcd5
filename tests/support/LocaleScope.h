#pragma once
// Sets the default locale for the life of a test and restores the previous one,
// so a test reads separators and time formats it knows.

#include <QLocale>

class LocaleScope {
public:
    explicit LocaleScope(const char* name) : previous_(QLocale()) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
    ~LocaleScope() { QLocale::setDefault(previous_); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    QLocale previous_;
};
