// The library's ordered map with its one lookup operation.
#pragma once

#include <map>

template <typename K, typename V>
class CGoMap : public std::map<K, V> {
public:
    // Whether the key exists; when it does and value is not null, its mapped
    // value is stored through value (left unchanged otherwise).
    bool Lookup(const K& key, V* value) const
    {
        const auto it = this->find(key);
        if (it == this->end()) return false;
        if (value) *value = it->second;
        return true;
    }
};
