// Field objects: one value read from or written to a CGoFile in text or
// binary form, used with the stream operators:
//     file >> CGoTextDWordField(&count, 0, ',') >> CGoTextStringField(name, 31, '\n');
//     file << CGoBinOut<DWORD>(count) << CGoBinStringOut(name);
// Binary fields report nothing themselves: the caller tests CGoFile::IsError.
#pragma once

#include "ZiVir/rtl/file/GoFile.h"
#include "platform/WinTypes.h"

#include <string>
#include <type_traits>

class CGoFileInField {
public:
    virtual ~CGoFileInField() = default;
    virtual CGoFile& Read(CGoFile& file) const = 0;
};

class CGoFileOutField {
public:
    virtual ~CGoFileOutField() = default;
    virtual CGoFile& Write(CGoFile& file) const = 0;
};

inline CGoFile& operator>>(CGoFile& file, const CGoFileInField& field) { return field.Read(file); }
inline CGoFile& operator<<(CGoFile& file, const CGoFileOutField& field) { return field.Write(file); }

// ---- text fields ----
// Delimited fields read one byte at a time and drop carriage returns.

// A decimal number (DWORD, WORD, BYTE or double). Width > 0 reads exactly that
// many bytes; width 0 reads up to the delimiter (consumed), at most 1023
// characters. The end of the file or an error gives all ones (double: 0.0);
// a byte of 0x80 or above throws CGoFileIOException (E_FAIL). The integer
// fields also give all ones, without reading, when the file is already in
// error.
template <typename T>
class CGoTextNumberField : public CGoFileInField {
    static_assert(std::is_same_v<T, DWORD> || std::is_same_v<T, WORD> || std::is_same_v<T, BYTE> ||
                  std::is_same_v<T, double>);

public:
    CGoTextNumberField(T* target, int width, char delimiter) : m_target(target), m_width(width), m_delimiter(delimiter)
    {}
    CGoFile& Read(CGoFile& file) const override;

private:
    T* m_target;
    int m_width;
    char m_delimiter;
};

extern template class CGoTextNumberField<DWORD>;
extern template class CGoTextNumberField<WORD>;
extern template class CGoTextNumberField<BYTE>;
extern template class CGoTextNumberField<double>;

using CGoTextDWordField = CGoTextNumberField<DWORD>;
using CGoTextWordField = CGoTextNumberField<WORD>;
using CGoTextByteField = CGoTextNumberField<BYTE>;
using CGoTextDoubleField = CGoTextNumberField<double>;

// Discards bytes up to the delimiter (consumed), the end of the file, or
// count bytes.
class CGoTextSkipField : public CGoFileInField {
public:
    CGoTextSkipField(int count, char delimiter) : m_count(count), m_delimiter(delimiter) {}
    CGoFile& Read(CGoFile& file) const override;

private:
    int m_count;
    char m_delimiter;
};

// Text up to a delimiter (either of two; consumed, not stored), the end of the
// file, or max stored bytes, into a buffer of at least max + 1 bytes. The
// text ends with a NUL and loses its trailing blanks.
class CGoTextStringField : public CGoFileInField {
public:
    CGoTextStringField(char* target, int max, char delimiter)
        : m_target(target), m_max(max), m_delimiter1(delimiter), m_delimiter2(delimiter)
    {}
    CGoTextStringField(char* target, int max, char delimiter1, char delimiter2)
        : m_target(target), m_max(max), m_delimiter1(delimiter1), m_delimiter2(delimiter2)
    {}
    CGoFile& Read(CGoFile& file) const override;

private:
    char* m_target;
    int m_max;
    char m_delimiter1;
    char m_delimiter2;
};

// Text up to a two-byte end mark: a byte equal to last right after a stored
// byte equal to previous. The previous byte stays in the text, the last is
// consumed. Also stops at the end of the file or after max stored bytes;
// buffer, terminator and trailing blanks as CGoTextStringField.
class CGoTextStringEndField : public CGoFileInField {
public:
    CGoTextStringEndField(char* target, int max, char last, char previous)
        : m_target(target), m_max(max), m_last(last), m_previous(previous)
    {}
    CGoFile& Read(CGoFile& file) const override;

private:
    char* m_target;
    int m_max;
    char m_last;
    char m_previous;
};

// ---- binary fields: raw bytes in memory order (little-endian numbers) ----

template <typename T>
concept GoBinValue = std::is_same_v<T, DWORD> || std::is_same_v<T, WORD> || std::is_same_v<T, BYTE> ||
    std::is_same_v<T, double> || std::is_same_v<T, LONGLONG> || std::is_same_v<T, ULONGLONG>;

template <GoBinValue T>
class CGoBinIn : public CGoFileInField {
public:
    explicit CGoBinIn(T* target) : m_target(target) {}
    CGoFile& Read(CGoFile& file) const override
    {
        file.Read(m_target, sizeof(T));
        return file;
    }

private:
    T* m_target;
};

template <GoBinValue T>
class CGoBinOut : public CGoFileOutField {
public:
    explicit CGoBinOut(T value) : m_value(value) {}
    CGoFile& Write(CGoFile& file) const override
    {
        file.Write(&m_value, sizeof(T));
        return file;
    }

private:
    T m_value;
};

class CGoBinBlockIn : public CGoFileInField {
public:
    CGoBinBlockIn(void* target, DWORD length) : m_target(target), m_length(length) {}
    CGoFile& Read(CGoFile& file) const override
    {
        file.Read(m_target, m_length);
        return file;
    }

private:
    void* m_target;
    DWORD m_length;
};

class CGoBinBlockOut : public CGoFileOutField {
public:
    CGoBinBlockOut(const void* source, DWORD length) : m_source(source), m_length(length) {}
    CGoFile& Write(CGoFile& file) const override
    {
        file.Write(m_source, m_length);
        return file;
    }

private:
    const void* m_source;
    DWORD m_length;
};

// A 4-byte length n, then n bytes; the string receives all n, so a stored
// terminating NUL becomes its last character. A length beyond what is left of
// the file sets the error flag and leaves the string empty.
class CGoBinStringIn : public CGoFileInField {
public:
    explicit CGoBinStringIn(std::string& target) : m_target(target) {}
    CGoFile& Read(CGoFile& file) const override;

private:
    std::string& m_target;
};

// The text's length plus 1 as 4 bytes, then the text with its terminating NUL
// (a null text is written as the empty text).
class CGoBinStringOut : public CGoFileOutField {
public:
    explicit CGoBinStringOut(const char* text) : m_text(text) {}
    CGoFile& Write(CGoFile& file) const override;

private:
    const char* m_text;
};
