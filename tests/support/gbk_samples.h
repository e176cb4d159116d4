#pragma once
// Host texts as files written on Chinese Windows hold them: code page 936 (GBK) bytes, with
// the UTF-8 of the same words for comparing what the window shows.
namespace support::gbk {

inline constexpr char kShanghai[] = "\xC9\xCF\xBA\xA3";  // 上海
inline constexpr char kNode[] = "\xBD\xDA\xB5\xE3";      // 节点
inline constexpr char kShang[] = "\xC9\xCF";             // 上

inline constexpr char kShanghaiUtf8[] = "上海";
inline constexpr char kNodeUtf8[] = "节点";

}  // namespace support::gbk
