// Sequences of structs whose CDR encoding is their memory image, marshalled
// as one block of bytes instead of element by element.
//
// A struct qualifies (FixedLayout<Element>::value) when its members are
// doubles at the offsets CDR gives them, without padding, and the host
// stores doubles as little-endian IEEE 754: then the bytes CDR writes for a
// little-endian stream are the bytes in memory. The block is taken only for
// a stream of the host's byte order; a byte-swapped stream, and every other
// element type, go element by element through the IDL compiler's code. The
// bytes on the wire are the same either way (padding aside, which nobody
// reads).
#ifndef QUILLON_MIDDLEWARE_FIXEDLAYOUTSEQUENCE_H
#define QUILLON_MIDDLEWARE_FIXEDLAYOUTSEQUENCE_H

#include <omniORB4/CORBA.h>
#include <omniORB4/cdrStream.h>

#include <climits>
#include <limits>
#include <type_traits>

namespace quillon
{
  // True only for the element types declared so below.
  template <class Element>
  struct FixedLayout
  {
    static constexpr bool value = false;
  };

  // Whether a struct of doubles, doubles in size, has the memory image of
  // its CDR encoding on this host.
  template <class Element>
  constexpr bool isDoubleImage(size_t doubles)
  {
    return sizeof(Element) == doubles * sizeof(CORBA::Double) && sizeof(CORBA::Double) == 8
      && alignof(CORBA::Double) == 8 && std::numeric_limits<CORBA::Double>::is_iec559
      && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
  }

  template <class Sequence>
  void encodeSequence(const Sequence& sequence, cdrStream& stream)
  {
    typedef typename std::remove_reference<decltype(sequence[0])>::type Element;
    const CORBA::ULong length(sequence.length());
    // The block aligns as the first double would; an empty sequence is its
    // length alone, with no padding after it.
    if (!FixedLayout<typename std::remove_const<Element>::type>::value
        || stream.marshal_byte_swap() || length == 0 || length > INT_MAX / sizeof(Element))
      {
        sequence >>= stream;
        return;
      }
    length >>= stream;
    stream.put_octet_array(reinterpret_cast<const CORBA::Octet*>(sequence.get_buffer()),
                           static_cast<int>(length * sizeof(Element)), omni::ALIGN_8);
  }

  template <class Sequence>
  void decodeSequence(Sequence& sequence, cdrStream& stream)
  {
    typedef typename std::remove_reference<decltype(sequence[0])>::type Element;
    if (!FixedLayout<Element>::value || stream.unmarshal_byte_swap())
      {
        sequence <<= stream;
        return;
      }
    CORBA::ULong length;
    length <<= stream;
    if (length == 0)
      {
        sequence.length(0);
        return;
      }
    if (!stream.checkInputOverrun(sizeof(Element), length, omni::ALIGN_8))
      {
        throw CORBA::MARSHAL(0, CORBA::COMPLETED_NO);
      }
    sequence.length(length);
    stream.get_octet_array(reinterpret_cast<CORBA::Octet*>(sequence.get_buffer()),
                           static_cast<int>(length * sizeof(Element)), omni::ALIGN_8);
  }
}

#endif // QUILLON_MIDDLEWARE_FIXEDLAYOUTSEQUENCE_H
